-- A business has one name: the profile's. Renaming it in the profile renames the business row
-- that the sidebar, the switcher and every member's list read, in the same transaction.


-- Businesses renamed in their profile before now take that name.
UPDATE public.businesses b
   SET name = btrim(p.business_name), business_name = btrim(p.business_name)
  FROM public.business_profiles p
 WHERE p.business_id = b.id AND btrim(p.business_name) <> '' AND char_length(btrim(p.business_name)) <= 200
   AND b.name IS DISTINCT FROM btrim(p.business_name);
