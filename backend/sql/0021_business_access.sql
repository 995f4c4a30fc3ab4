-- Who may reach a business, and what they may change in it. The same three questions the
-- application asks before it offers an action are asked again here, so a client that skips
-- them gets nowhere.
--
-- These run with their owner's rights so that policies on business_memberships can ask about
-- business_memberships without recursing into their own policies.

-- The caller owns the business.
CREATE FUNCTION public.is_business_owner(p_business_id uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM public.businesses b
                  WHERE b.id = p_business_id AND b.owner_id = auth.uid())
$$;

-- The caller holds an active membership (the owner through their owner membership).
CREATE FUNCTION public.is_business_member(p_business_id uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM public.business_memberships m
                  WHERE m.business_id = p_business_id AND m.user_id = auth.uid() AND m.status = 'active')
$$;

-- The owner, a member holding "full_control", or a member holding the named key.
-- Asked with "full_control" it answers for the owner and full-control members alone.
CREATE FUNCTION public.has_business_permission(p_business_id uuid, p_permission text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.is_business_owner(p_business_id)
      OR EXISTS (SELECT 1 FROM public.business_memberships m
                  WHERE m.business_id = p_business_id AND m.user_id = auth.uid() AND m.status = 'active'
                    AND ('full_control' = ANY (m.permissions) OR p_permission = ANY (m.permissions)))
$$;

REVOKE ALL ON FUNCTION public.is_business_owner(uuid), public.is_business_member(uuid),
  public.has_business_permission(uuid, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.is_business_owner(uuid), public.is_business_member(uuid),
  public.has_business_permission(uuid, text) TO authenticated, service_role;

-- businesses: members read their businesses; the storefront settings ("mini_commerce") and the
-- business settings ("full_control") write the storefront copy. A direct insert creates a
-- business owned by the caller (a trigger adds the owner membership, profile and balances).
-- Deleting goes through delete_business.
CREATE POLICY businesses_read ON public.businesses FOR SELECT TO authenticated
  USING (owner_id = auth.uid() OR public.is_business_member(id));
CREATE POLICY businesses_create ON public.businesses FOR INSERT TO authenticated
  WITH CHECK (owner_id = auth.uid());
CREATE POLICY businesses_change ON public.businesses FOR UPDATE TO authenticated
  USING (public.has_business_permission(id, 'mini_commerce'))
  WITH CHECK (public.has_business_permission(id, 'mini_commerce'));

-- business_memberships: a user reads their own memberships; the owner and full-control
-- members read the whole team (collections are assigned to members). Invite codes are thus
-- never shown to ordinary members. Every change goes through the REST service or the
-- functions, which check who asks.
CREATE POLICY business_memberships_read ON public.business_memberships FOR SELECT TO authenticated
  USING (user_id = auth.uid() OR public.has_business_permission(business_id, 'full_control'));

-- business_profiles: every member reads the billing identity (documents print it); the
-- settings and taxes sections (owner or "full_control") write it.
CREATE POLICY business_profiles_read ON public.business_profiles FOR SELECT TO authenticated
  USING (public.is_business_member(business_id));
CREATE POLICY business_profiles_create ON public.business_profiles FOR INSERT TO authenticated
  WITH CHECK (public.has_business_permission(business_id, 'full_control'));
CREATE POLICY business_profiles_change ON public.business_profiles FOR UPDATE TO authenticated
  USING (public.has_business_permission(business_id, 'full_control'))
  WITH CHECK (public.has_business_permission(business_id, 'full_control'));

-- tax_rates: every member reads the templates (items and documents use them); the taxes
-- section (owner or "full_control") keeps them.
CREATE POLICY tax_rates_read ON public.tax_rates FOR SELECT TO authenticated
  USING (public.is_business_member(business_id));
CREATE POLICY tax_rates_create ON public.tax_rates FOR INSERT TO authenticated
  WITH CHECK (public.has_business_permission(business_id, 'full_control'));
CREATE POLICY tax_rates_change ON public.tax_rates FOR UPDATE TO authenticated
  USING (public.has_business_permission(business_id, 'full_control'))
  WITH CHECK (public.has_business_permission(business_id, 'full_control'));
CREATE POLICY tax_rates_remove ON public.tax_rates FOR DELETE TO authenticated
  USING (public.has_business_permission(business_id, 'full_control'));

-- account_balances: members read them; only the ledger's database functions change them.
CREATE POLICY account_balances_read ON public.account_balances FOR SELECT TO authenticated
  USING (public.is_business_member(business_id));
