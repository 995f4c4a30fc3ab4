-- Row policies as set tests. A policy that calls is_business_member(business_id) runs that
-- function once for every row a statement looks at; "business_id IN (SELECT ...)" with the
-- sets of 0070 is a sub-plan the planner runs once per statement and probes as a hash. The
-- caller's id is read once too: (SELECT auth.uid()). The access rules are exactly those
-- before: member_business_ids, owned_business_ids and permitted_business_ids answer what
-- is_business_member, is_business_owner and has_business_permission answer.
--
-- Every policy of a later table follows the same form.

-- businesses
ALTER POLICY businesses_read ON public.businesses
  USING (owner_id = (SELECT auth.uid()) OR id IN (SELECT public.member_business_ids()));
ALTER POLICY businesses_create ON public.businesses
  WITH CHECK (owner_id = (SELECT auth.uid()));
ALTER POLICY businesses_change ON public.businesses
  USING (id IN (SELECT public.permitted_business_ids('mini_commerce')))
  WITH CHECK (id IN (SELECT public.permitted_business_ids('mini_commerce')));

-- business_memberships
ALTER POLICY business_memberships_read ON public.business_memberships
  USING (user_id = (SELECT auth.uid())
         OR business_id IN (SELECT public.permitted_business_ids('full_control')));

-- business_profiles
ALTER POLICY business_profiles_read ON public.business_profiles
  USING (business_id IN (SELECT public.member_business_ids()));
ALTER POLICY business_profiles_create ON public.business_profiles
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));
ALTER POLICY business_profiles_change ON public.business_profiles
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));

-- tax_rates
ALTER POLICY tax_rates_read ON public.tax_rates
  USING (business_id IN (SELECT public.member_business_ids()));
ALTER POLICY tax_rates_create ON public.tax_rates
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));
ALTER POLICY tax_rates_change ON public.tax_rates
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));
ALTER POLICY tax_rates_remove ON public.tax_rates
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')));

-- account_balances
ALTER POLICY account_balances_read ON public.account_balances
  USING (business_id IN (SELECT public.member_business_ids()));

-- purchase_bills, quotations (the invoice tables' policies are written with their tables, 0110)
ALTER POLICY purchase_bills_read ON public.purchase_bills
  USING (business_id IN (SELECT public.member_business_ids()));
ALTER POLICY quotations_read ON public.quotations
  USING (business_id IN (SELECT public.member_business_ids()));

-- items, stock_batches, stock_adjustments
ALTER POLICY items_read ON public.items
  USING (business_id IN (SELECT public.member_business_ids()));
ALTER POLICY items_create ON public.items
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('add_item')));
ALTER POLICY items_change ON public.items
  USING (business_id IN (SELECT public.permitted_business_ids('add_item')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('add_item')));
ALTER POLICY stock_batches_read ON public.stock_batches
  USING (business_id IN (SELECT public.member_business_ids()));
ALTER POLICY stock_adjustments_read ON public.stock_adjustments
  USING (business_id IN (SELECT public.member_business_ids()));

-- customers, suppliers
ALTER POLICY customers_read ON public.customers
  USING (business_id IN (SELECT public.member_business_ids()));
ALTER POLICY customers_create ON public.customers
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));
ALTER POLICY customers_change ON public.customers
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));
ALTER POLICY customers_remove ON public.customers
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')));
ALTER POLICY suppliers_read ON public.suppliers
  USING (business_id IN (SELECT public.member_business_ids()));
ALTER POLICY suppliers_create ON public.suppliers
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));
ALTER POLICY suppliers_change ON public.suppliers
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control')));
ALTER POLICY suppliers_remove ON public.suppliers
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')));

-- Memberships by business: the team list reads them so, and deleting a business removes them
-- so (the other indexes on business_id cover part of the rows only).
CREATE INDEX IF NOT EXISTS business_memberships_business_idx ON public.business_memberships (business_id);
